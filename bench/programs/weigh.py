def weigh(total, value, factor):
    return total + value * factor


def main():
    total = 0
    i = 0
    while i < 500000:
        i += 1
        total = weigh(total, i, 3)
    print(total)


main()
