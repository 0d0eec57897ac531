def main():
    n = 15000000
    steps = 0
    while n > 0:
        n -= 3
        steps += 1
    print(steps)


main()
