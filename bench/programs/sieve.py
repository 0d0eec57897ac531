def main():
    limit = 200000
    flags = []
    i = 0
    while i < limit:
        flags.append(1)
        i += 1
    count = 0
    i = 2
    while i < limit:
        if flags[i]:
            count += 1
            j = i * i
            while j < limit:
                flags[j] = 0
                j += i
        i += 1
    print(count)


main()
