def main():
    r = 1000
    rr = r * r
    count = 0
    x = 0
    while x < r:
        y = 0
        while y < r:
            if x * x + y * y < rr:
                count += 1
            y += 1
        x += 1
    print(count)


main()
